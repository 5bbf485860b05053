object CycleFrameA: TCycleFrameA
  inline ToB: TCycleFrameB
  end
end
