inherited FDoble: TFDoble
  Caption = 'Doble'
  inherited BSuma: TButton
    Caption = '&Mas'
  end
  object BResta: TButton
    Left = 16
    Top = 88
    Width = 75
    Height = 25
    Caption = '&Menos'
    OnClick = BRestaClick
  end
end
