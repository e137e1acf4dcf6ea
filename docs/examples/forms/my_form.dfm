object Principal: TPrincipal
  Left = 200
  Top = 120
  Width = 308
  Height = 147
  Caption = 'Mi primer formulario'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Odometro1: TOdometro
    Left = 16
    Top = 16
    Width = 120
    Height = 32
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    Value = 42
  end
  object RoundButton1: TRoundButton
    Left = 160
    Top = 16
    Width = 80
    Height = 32
    Caption = '&Redondo'
    TabOrder = 0
  end
  object BeepButton1: TBeepButton
    Left = 160
    Top = 64
    Width = 80
    Height = 25
    Caption = '&Pitido'
    TabOrder = 1
  end
end
