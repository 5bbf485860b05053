object CycleFrameB: TCycleFrameB
  inline ToA: TCycleFrameA
  end
end
