object FAcceso: TFAcceso
  Left = 200
  Top = 95
  BorderStyle = bsDialog
  Caption = 'Acceso'
  ClientHeight = 97
  ClientWidth = 274
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = 'System'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 16
  object Label1: TLabel
    Left = 16
    Top = 24
    Width = 107
    Height = 16
    Caption = 'Introduzca clave'
  end
  object CAcceso: TEdit
    Left = 16
    Top = 40
    Width = 121
    Height = 24
    MaxLength = 8
    PasswordChar = '*'
    TabOrder = 0
  end
  object BVale: TButton
    Left = 168
    Top = 8
    Width = 89
    Height = 33
    Caption = '&Vale'
    Default = True
    TabOrder = 1
    OnClick = BValeClick
  end
  object BCancelar: TButton
    Left = 168
    Top = 48
    Width = 89
    Height = 33
    Cancel = True
    Caption = '&Cancelar'
    ModalResult = 2
    TabOrder = 2
  end
end
