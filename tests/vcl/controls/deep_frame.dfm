object DeepFrame: TDeepFrame
  object DeepPanel0: TTestPanel
    object DeepPanel1: TTestPanel
      object DeepPanel2: TTestPanel
        object DeepPanel3: TTestPanel
          object DeepPanel4: TTestPanel
            object DeepPanel5: TTestPanel
              object DeepPanel6: TTestPanel
                object DeepPanel7: TTestPanel
                  object DeepPanel8: TTestPanel
                    object DeepPanel9: TTestPanel
                      object DeepPanel10: TTestPanel
                        object DeepPanel11: TTestPanel
                          object DeepPanel12: TTestPanel
                            object DeepPanel13: TTestPanel
                              object DeepPanel14: TTestPanel
                                object DeepPanel15: TTestPanel
                                  object DeepPanel16: TTestPanel
                                    object DeepPanel17: TTestPanel
                                      object DeepPanel18: TTestPanel
                                        object DeepPanel19: TTestPanel
                                          object DeepPanel20: TTestPanel
                                            object DeepPanel21: TTestPanel
                                              object DeepPanel22: TTestPanel
                                                object DeepPanel23: TTestPanel
                                                  object DeepPanel24: TTestPanel
                                                    object DeepPanel25: TTestPanel
                                                      object DeepPanel26: TTestPanel
                                                        object DeepPanel27: TTestPanel
                                                          object DeepPanel28: TTestPanel
                                                            object DeepPanel29: TTestPanel
                                                              object DeepPanel30: TTestPanel
                                                                object DeepPanel31: TTestPanel
                                                                  object DeepPanel32: TTestPanel
                                                                    object DeepPanel33: TTestPanel
                                                                      object DeepPanel34: TTestPanel
                                                                        object DeepPanel35: TTestPanel
                                                                          object DeepPanel36: TTestPanel
                                                                            object DeepPanel37: TTestPanel
                                                                              object DeepPanel38: TTestPanel
                                                                                object DeepPanel39: TTestPanel
                                                                                  object DeepPanel40: TTestPanel
                                                                                    object DeepPanel41: TTestPanel
                                                                                      object DeepPanel42: TTestPanel
                                                                                        object DeepPanel43: TTestPanel
                                                                                          object DeepPanel44: TTestPanel
                                                                                            object DeepPanel45: TTestPanel
                                                                                              object DeepPanel46: TTestPanel
                                                                                                object DeepPanel47: TTestPanel
                                                                                                  object DeepPanel48: TTestPanel
                                                                                                    object DeepPanel49: TTestPanel
                                                                                                      object DeepPanel50: TTestPanel
                                                                                                        object DeepPanel51: TTestPanel
                                                                                                          object DeepPanel52: TTestPanel
                                                                                                            object DeepPanel53: TTestPanel
                                                                                                              object DeepPanel54: TTestPanel
                                                                                                                object DeepPanel55: TTestPanel
                                                                                                                  object DeepPanel56: TTestPanel
                                                                                                                    object DeepPanel57: TTestPanel
                                                                                                                      object DeepPanel58: TTestPanel
                                                                                                                        object DeepPanel59: TTestPanel
                                                                                                                          object DeepPanel60: TTestPanel
                                                                                                                            object DeepPanel61: TTestPanel
                                                                                                                              object DeepPanel62: TTestPanel
                                                                                                                                object DeepPanel63: TTestPanel
                                                                                                                                  object DeepPanel64: TTestPanel
                                                                                                                                    object DeepPanel65: TTestPanel
                                                                                                                                      object DeepPanel66: TTestPanel
                                                                                                                                        object DeepPanel67: TTestPanel
                                                                                                                                          object DeepPanel68: TTestPanel
                                                                                                                                            object DeepPanel69: TTestPanel
                                                                                                                                              object DeepPanel70: TTestPanel
                                                                                                                                                object DeepPanel71: TTestPanel
                                                                                                                                                  object DeepPanel72: TTestPanel
                                                                                                                                                    object DeepPanel73: TTestPanel
                                                                                                                                                      object DeepPanel74: TTestPanel
                                                                                                                                                        object DeepPanel75: TTestPanel
                                                                                                                                                          object DeepPanel76: TTestPanel
                                                                                                                                                            object DeepPanel77: TTestPanel
                                                                                                                                                              object DeepPanel78: TTestPanel
                                                                                                                                                                object DeepPanel79: TTestPanel
                                                                                                                                                                  object DeepPanel80: TTestPanel
                                                                                                                                                                    object DeepPanel81: TTestPanel
                                                                                                                                                                      object DeepPanel82: TTestPanel
                                                                                                                                                                        object DeepPanel83: TTestPanel
                                                                                                                                                                          object DeepPanel84: TTestPanel
                                                                                                                                                                            object DeepPanel85: TTestPanel
                                                                                                                                                                              object DeepPanel86: TTestPanel
                                                                                                                                                                                object DeepPanel87: TTestPanel
                                                                                                                                                                                  object DeepPanel88: TTestPanel
                                                                                                                                                                                    object DeepPanel89: TTestPanel
                                                                                                                                                                                      object DeepPanel90: TTestPanel
                                                                                                                                                                                        object DeepPanel91: TTestPanel
                                                                                                                                                                                          object DeepPanel92: TTestPanel
                                                                                                                                                                                            object DeepPanel93: TTestPanel
                                                                                                                                                                                              object DeepPanel94: TTestPanel
                                                                                                                                                                                                object DeepPanel95: TTestPanel
                                                                                                                                                                                                  object DeepPanel96: TTestPanel
                                                                                                                                                                                                    object DeepPanel97: TTestPanel
                                                                                                                                                                                                      object DeepPanel98: TTestPanel
                                                                                                                                                                                                        object DeepPanel99: TTestPanel
                                                                                                                                                                                                          object DeepPanel100: TTestPanel
                                                                                                                                                                                                            object DeepPanel101: TTestPanel
                                                                                                                                                                                                              object DeepPanel102: TTestPanel
                                                                                                                                                                                                                object DeepPanel103: TTestPanel
                                                                                                                                                                                                                  object DeepPanel104: TTestPanel
                                                                                                                                                                                                                    object DeepPanel105: TTestPanel
                                                                                                                                                                                                                      object DeepPanel106: TTestPanel
                                                                                                                                                                                                                        object DeepPanel107: TTestPanel
                                                                                                                                                                                                                          object DeepPanel108: TTestPanel
                                                                                                                                                                                                                            object DeepPanel109: TTestPanel
                                                                                                                                                                                                                              object DeepPanel110: TTestPanel
                                                                                                                                                                                                                                object DeepPanel111: TTestPanel
                                                                                                                                                                                                                                  object DeepPanel112: TTestPanel
                                                                                                                                                                                                                                    object DeepPanel113: TTestPanel
                                                                                                                                                                                                                                      object DeepPanel114: TTestPanel
                                                                                                                                                                                                                                        object DeepPanel115: TTestPanel
                                                                                                                                                                                                                                          object DeepPanel116: TTestPanel
                                                                                                                                                                                                                                            object DeepPanel117: TTestPanel
                                                                                                                                                                                                                                              object DeepPanel118: TTestPanel
                                                                                                                                                                                                                                                object DeepPanel119: TTestPanel
                                                                                                                                                                                                                                                end
                                                                                                                                                                                                                                              end
                                                                                                                                                                                                                                            end
                                                                                                                                                                                                                                          end
                                                                                                                                                                                                                                        end
                                                                                                                                                                                                                                      end
                                                                                                                                                                                                                                    end
                                                                                                                                                                                                                                  end
                                                                                                                                                                                                                                end
                                                                                                                                                                                                                              end
                                                                                                                                                                                                                            end
                                                                                                                                                                                                                          end
                                                                                                                                                                                                                        end
                                                                                                                                                                                                                      end
                                                                                                                                                                                                                    end
                                                                                                                                                                                                                  end
                                                                                                                                                                                                                end
                                                                                                                                                                                                              end
                                                                                                                                                                                                            end
                                                                                                                                                                                                          end
                                                                                                                                                                                                        end
                                                                                                                                                                                                      end
                                                                                                                                                                                                    end
                                                                                                                                                                                                  end
                                                                                                                                                                                                end
                                                                                                                                                                                              end
                                                                                                                                                                                            end
                                                                                                                                                                                          end
                                                                                                                                                                                        end
                                                                                                                                                                                      end
                                                                                                                                                                                    end
                                                                                                                                                                                  end
                                                                                                                                                                                end
                                                                                                                                                                              end
                                                                                                                                                                            end
                                                                                                                                                                          end
                                                                                                                                                                        end
                                                                                                                                                                      end
                                                                                                                                                                    end
                                                                                                                                                                  end
                                                                                                                                                                end
                                                                                                                                                              end
                                                                                                                                                            end
                                                                                                                                                          end
                                                                                                                                                        end
                                                                                                                                                      end
                                                                                                                                                    end
                                                                                                                                                  end
                                                                                                                                                end
                                                                                                                                              end
                                                                                                                                            end
                                                                                                                                          end
                                                                                                                                        end
                                                                                                                                      end
                                                                                                                                    end
                                                                                                                                  end
                                                                                                                                end
                                                                                                                              end
                                                                                                                            end
                                                                                                                          end
                                                                                                                        end
                                                                                                                      end
                                                                                                                    end
                                                                                                                  end
                                                                                                                end
                                                                                                              end
                                                                                                            end
                                                                                                          end
                                                                                                        end
                                                                                                      end
                                                                                                    end
                                                                                                  end
                                                                                                end
                                                                                              end
                                                                                            end
                                                                                          end
                                                                                        end
                                                                                      end
                                                                                    end
                                                                                  end
                                                                                end
                                                                              end
                                                                            end
                                                                          end
                                                                        end
                                                                      end
                                                                    end
                                                                  end
                                                                end
                                                              end
                                                            end
                                                          end
                                                        end
                                                      end
                                                    end
                                                  end
                                                end
                                              end
                                            end
                                          end
                                        end
                                      end
                                    end
                                  end
                                end
                              end
                            end
                          end
                        end
                      end
                    end
                  end
                end
              end
            end
          end
        end
      end
    end
  end
end
