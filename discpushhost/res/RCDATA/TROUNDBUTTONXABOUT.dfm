object RoundButtonXAbout: TRoundButtonXAbout
  Left = 200
  Top = 108
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'About'
  ClientHeight = 127
  ClientWidth = 267
  Color = clBtnFace
  ParentFont = True
  OldCreateOrder = True
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object CtlImage: TSpeedButton
    Left = 48
    Top = 16
    Width = 23
    Height = 22
    Flat = True
  end
  object NameLbl: TLabel
    Left = 80
    Top = 16
    Width = 98
    Height = 16
    Caption = 'RoundButtonX'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBtnText
    Font.Height = -13
    Font.Name = 'Default'
    Font.Style = [fsBold]
    ParentFont = False
  end
  object DescLbl: TLabel
    Left = 80
    Top = 34
    Width = 53
    Height = 13
    Caption = 'Description'
  end
  object CopyrightLbl: TLabel
    Left = 56
    Top = 72
    Width = 200
    Height = 13
    Caption = 'Bot'#243'n redondo como control ActiveX'
  end
  object OkBtn: TButton
    Left = 96
    Top = 96
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    Cancel = True
    ModalResult = 1
    TabOrder = 0
  end
end
