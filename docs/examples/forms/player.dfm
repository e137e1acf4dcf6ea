object Reproductor: TReproductor
  Left = 200
  Top = 120
  BorderStyle = bsSingle
  Caption = 'Reproductor'
  ClientHeight = 80
  ClientWidth = 280
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object MediaPlayer1: TMediaPlayer2
    Left = 12
    Top = 24
    Width = 240
    Height = 30
    TabOrder = 0
  end
end
