object EditorEstilo: TEditorEstilo
  Left = 274
  Top = 129
  BorderIcons = [biMinimize, biMaximize]
  BorderStyle = bsDialog
  Caption = 'Estilo de TOdometro'
  ClientHeight = 132
  ClientWidth = 241
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -10
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 111
    Top = 72
    Width = 38
    Height = 13
    Caption = 'Muestra'
  end
  object Borde: TCheckBox
    Left = 13
    Top = 13
    Width = 79
    Height = 14
    Caption = '&Borde'
    TabOrder = 0
    OnClick = BordeClick
  end
  object Separadores: TCheckBox
    Left = 124
    Top = 13
    Width = 78
    Height = 14
    Caption = '&Separadores'
    TabOrder = 1
    OnClick = SeparadoresClick
  end
  object RellenoCeros: TCheckBox
    Left = 13
    Top = 46
    Width = 124
    Height = 13
    Caption = '&Rellenar con ceros'
    TabOrder = 2
    OnClick = RellenoCerosClick
  end
  object Vale: TButton
    Left = 11
    Top = 98
    Width = 61
    Height = 20
    Caption = '&Vale'
    TabOrder = 3
    OnClick = ValeClick
  end
  object Panel1: TPanel
    Left = 111
    Top = 85
    Width = 114
    Height = 40
    TabOrder = 4
    object Muestra: TOdometro3
      Left = 8
      Top = 8
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
    end
  end
end
