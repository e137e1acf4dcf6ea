object FContador: TFContador
  Left = 0
  Top = 0
  Caption = 'Contador'
  ClientHeight = 120
  ClientWidth = 240
  OnCreate = FormCreate
  object BSuma: TButton
    Left = 16
    Top = 16
    Width = 75
    Height = 25
    Caption = '&Suma'
    OnClick = BSumaClick
  end
  object Cuenta: TOdometro
    Left = 16
    Top = 56
  end
end
