inherited Form1: TDerivedMainForm
  Caption = 'Derived'
  inherited FormStorage: TFormStorage
  end
end
