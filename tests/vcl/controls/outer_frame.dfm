object OuterFrame: TOuterFrame
  inline LeafA: TLeafFrame
  end
  inline LeafB: TLeafFrame
    Left = 100
  end
end
