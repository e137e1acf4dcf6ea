object Odometro41: TOdometro4
  Left = 0
  Top = 0
  Width = 160
  Height = 40
  Style = [osBorder]
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  NumDigits = 6
  Index = 3
end
