object WebModule1: TWebModule1
  OldCreateOrder = False
  Actions = <
    item
      Default = True
      Name = 'WebActionItem1'
      OnAction = WebModule1Actions0Action
    end
    item
      Name = 'WebActionItem2'
      PathInfo = '/PaginaPersonal'
      OnAction = WebModule1Actions1Action
    end
    item
      Name = 'WebActionItem3'
      PathInfo = '/TablaRevistas'
      OnAction = WebModule1Actions2Action
    end
    item
      Name = 'WebActionItem4'
      PathInfo = '/ListaRevistas'
      OnAction = WebModule1Actions3Action
    end
    item
      Name = 'WebActionItem5'
      PathInfo = '/Consulta'
      OnAction = WebModule1Actions4Action
    end>
  Left = 192
  Top = 107
  Height = 375
  Width = 544
  object PageProducer1: TPageProducer
    HTMLDoc.Strings = (
      '<html>'
      '<head>'
      '<title>Mi P'#225'gina principal</title>'
      '</head>'
      '<body>'
      '<h1>Mi P'#225'gina principal</h1>'
      '<p>Hoy es <#Hoy></p>'
      '<hr>'
      '<h2>Contenido</h2>'
      '<hr>'
      '<h2>Mis sitios favoritos</h2>'
      '<hr>'
      '<h5>Esta p'#225'gina ha sido visitada <#NumeroVisitas> veces.</h5>'
      '</body>'
      '</html>'
      ' ')
    OnHTMLTag = PageProducer1HTMLTag
    Left = 40
    Top = 8
  end
  object DataSetTableProducer1: TDataSetTableProducer
    Caption = 'Lista de la tabla de revistas'
    CaptionAlignment = caTop
    Columns = <
      item
        FieldName = 'Titulo'
        Title.BgColor = 'Lime'
      end
      item
        FieldName = 'Numero'
        Title.BgColor = 'Lime'
      end
      item
        FieldName = 'Fecha'
        Title.BgColor = 'Lime'
      end
      item
        FieldName = 'Editorial'
        Title.BgColor = 'Lime'
      end>
    RowAttributes.BgColor = 'Aqua'
    TableAttributes.BgColor = 'Blue'
    TableAttributes.Border = 1
    TableAttributes.CellSpacing = 2
    TableAttributes.Width = 90
    DataSet = Table1
    Left = 40
    Top = 64
  end
  object Table1: TTable
    Active = True
    DatabaseName = 'MIBASE'
    TableName = 'Revistas.db'
    Left = 136
    Top = 8
    object Table1ID_REVISTA: TStringField
      FieldName = 'ID_REVISTA'
      Required = True
      Size = 10
    end
    object Table1Titulo: TStringField
      DisplayLabel = 'T'#237'tulo'
      FieldName = 'Titulo'
      Size = 25
    end
    object Table1Numero: TSmallintField
      DisplayLabel = 'N'#250'mero'
      FieldName = 'Numero'
    end
    object Table1Fecha: TDateField
      FieldName = 'Fecha'
    end
    object Table1Comentario: TMemoField
      FieldName = 'Comentario'
      BlobType = ftMemo
      Size = 128
    end
    object Table1Portada: TGraphicField
      FieldName = 'Portada'
      BlobType = ftGraphic
    end
    object Table1Editorial: TSmallintField
      FieldName = 'Editorial'
    end
  end
  object Query1: TQuery
    Active = True
    DatabaseName = 'MIBASE'
    SQL.Strings = (
      'select * from articulos where ID_REVISTA=:ID_REVISTA')
    Left = 136
    Top = 64
    ParamData = <
      item
        DataType = ftString
        Name = 'ID_REVISTA'
        ParamType = ptUnknown
        Value = 'RPP14'
      end>
    object Query1ID_REVISTA: TStringField
      FieldName = 'ID_REVISTA'
      Origin = '"articulos.DB".ID_REVISTA'
      Size = 10
    end
    object Query1Articulo: TStringField
      FieldName = 'Articulo'
      Origin = '"articulos.DB".Articulo'
      Size = 40
    end
    object Query1Autor: TStringField
      FieldName = 'Autor'
      Origin = '"articulos.DB".Autor'
      Size = 25
    end
    object Query1Descripcion: TMemoField
      FieldName = 'Descripcion'
      Origin = '"articulos.DB".Descripcion'
      BlobType = ftMemo
      Size = 128
    end
    object Query1Pagina: TSmallintField
      FieldName = 'Pagina'
      Origin = '"articulos.DB".Pagina'
    end
    object Query1Grupo: TStringField
      FieldName = 'Grupo'
      Origin = '"articulos.DB".Grupo'
      Size = 10
    end
  end
  object QueryTableProducer1: TQueryTableProducer
    Caption = 'Consulta de Art'#237'culos'
    Columns = <
      item
        FieldName = 'Articulo'
        Title.BgColor = 'Lime'
      end
      item
        BgColor = 'Gray'
        FieldName = 'Autor'
        Title.BgColor = 'Lime'
      end
      item
        BgColor = 'Gray'
        FieldName = 'Pagina'
        Title.BgColor = 'Lime'
      end>
    RowAttributes.BgColor = 'Aqua'
    TableAttributes.Border = 1
    TableAttributes.CellSpacing = 2
    Query = Query1
    Left = 232
    Top = 64
  end
end
