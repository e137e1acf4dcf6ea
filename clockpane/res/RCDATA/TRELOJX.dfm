object RelojX: TRelojX
  Left = 0
  Top = 0
  Width = 306
  Height = 109
  Caption = 'RelojX'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Hora: TLabel
    Left = 0
    Top = 0
    Width = 298
    Height = 82
    Align = alClient
    Caption = '00:00:00'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -75
    Font.Name = 'Arial'
    Font.Style = []
    ParentFont = False
    OnClick = HoraClick
  end
  object Timer1: TTimer
    OnTimer = Timer1Timer
    Left = 8
    Top = 8
  end
end
