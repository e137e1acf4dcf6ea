object TestModule: TTestModule
  OldCreateOrder = False
  Actions = <
    item
      Name = 'Eco'
      PathInfo = '/eco'
      OnAction = TestModuleEcoAction
    end
    item
      Name = 'Falla'
      PathInfo = '/falla'
      OnAction = TestModuleFallaAction
    end>
  Left = 0
  Top = 0
  Height = 0
  Width = 0
end
