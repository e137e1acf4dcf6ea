object Hola: THola
  Left = 200
  Top = 120
  BorderStyle = bsSingle
  Caption = 'Hola'
  ClientHeight = 90
  ClientWidth = 260
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Etiqueta: TLabel
    Left = 16
    Top = 16
    Width = 120
    Height = 13
    Caption = 'Nadie ha saludado'
  end
  object Contador: TOdometro
    Left = 150
    Top = 10
    Width = 96
    Height = 28
  end
  object BSaludar: TButton
    Left = 16
    Top = 48
    Width = 90
    Height = 25
    Caption = '&Saludar'
    TabOrder = 0
    OnClick = BSaludarClick
  end
end
