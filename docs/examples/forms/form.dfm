object Botones: TBotones
  Left = 200
  Top = 120
  Caption = 'Boton ActiveX'
  ClientHeight = 100
  ClientWidth = 220
  object RoundButtonX1: TRoundButtonX
    Left = 40
    Top = 24
    Width = 120
    Height = 48
    Caption = 'Redondo'
  end
end
