object LeafFrame: TLeafFrame
  object LeafPanel: TTestPanel
    Width = 40
    Height = 30
  end
end
