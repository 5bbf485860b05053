object SelfNestingFrame: TSelfNestingFrame
  Width = 120
  Height = 80
  inline Inner: TSelfNestingFrame
  end
end
