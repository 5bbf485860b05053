object SelfFreeingForm: TSelfFreeingForm
  Left = 90
  Top = 70
  Caption = 'Going'
  ClientHeight = 80
  ClientWidth = 160
  Visible = True
  OnClose = FormClose
  OnCreate = FormCreate
end
