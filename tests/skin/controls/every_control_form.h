// Form data written at 96 dpi holding one control of every skinned class a form can hold and of
// every standard control the skin adapts, for the tests that look at all of them at once.
#pragma once

#include "skin/engine/skin_manager.h"

namespace controls_test {

// One form holding skinned controls and plain standard ones side by side. The toolbar and status
// bar are 592 wide, the width of the form's client area. The splitter is aligned right. The page
// control holds one skinned and one plain sheet and opens on the skinned one. The main menu is
// declared last, yet Menu = MainMenu names it at the top, and reading the form data resolves that
// reference by name. Its File menu has a checked item and a checked radio item, so both kinds of
// check mark get drawn.
inline const char* const kEveryControlForm = R"(object Form: TForm
  Left = 0
  Top = 0
  Width = 600
  Height = 480
  Caption = 'Every control'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Menu = MainMenu
  PixelsPerInch = 96
  TextHeight = 13
  object ToolBar: TToolBar
    Left = 0
    Top = 0
    Width = 592
    Height = 40
    ShowCaptions = True
    object ToolOpen: TToolButton
      Left = 0
      Top = 2
      Caption = 'Open'
    end
  end
  object Button: TsButton
    Left = 8
    Top = 32
    Width = 75
    Height = 25
    Caption = 'Button'
  end
  object Speed: TsSpeedButton
    Left = 90
    Top = 32
    Width = 75
    Height = 25
    Caption = 'Speed'
  end
  object BitButton: TsBitBtn
    Left = 172
    Top = 32
    Width = 90
    Height = 25
    Caption = 'Bit button'
  end
  object Edit: TsEdit
    Left = 8
    Top = 64
    Width = 120
    Height = 21
    Text = 'Edit text'
  end
  object Mask: TsMaskEdit
    Left = 136
    Top = 64
    Width = 120
    Height = 21
    Text = 'Mask text'
  end
  object Combo: TsComboBox
    Left = 264
    Top = 64
    Width = 130
    Height = 21
    Text = 'Combo text'
  end
  object Spin: TsSpinEdit
    Left = 8
    Top = 92
    Width = 80
    Height = 21
    Value = 42
  end
  object Currency: TsCurrencyEdit
    Left = 96
    Top = 92
    Width = 110
    Height = 21
    Value = 1234.5
  end
  object Group: TsGroupBox
    Left = 8
    Top = 120
    Width = 150
    Height = 50
    Caption = 'Group box'
  end
  object RadioOne: TsRadioButton
    Left = 168
    Top = 124
    Caption = 'Radio one'
  end
  object RadioTwo: TsRadioButton
    Left = 168
    Top = 146
    Caption = 'Radio two'
  end
  object RadioGroup: TsRadioGroup
    Left = 264
    Top = 92
    Width = 140
    Height = 78
    Caption = 'Radio group'
    Items.Strings = (
      'First item'
      'Second item')
  end
  object Track: TsTrackBar
    Left = 8
    Top = 176
    Width = 150
    Height = 30
  end
  object TextLabel: TsLabel
    Left = 168
    Top = 180
    Caption = 'Label text'
  end
  object Panel: TsPanel
    Left = 264
    Top = 176
    Width = 140
    Height = 30
    Caption = 'Panel text'
  end
  object Pages: TPageControl
    Left = 8
    Top = 212
    Width = 250
    Height = 90
    ActivePage = SkinnedSheet
    object SkinnedSheet: TsTabSheet
      Caption = 'Skinned sheet'
    end
    object PlainSheet: TTabSheet
      Caption = 'Plain sheet'
    end
  end
  object Check: TCheckBox
    Left = 264
    Top = 212
    Width = 97
    Height = 17
    Caption = 'Check box'
  end
  object List: TListBox
    Left = 264
    Top = 236
    Width = 140
    Height = 66
    Items.Strings = (
      'List item one'
      'List item two')
  end
  object Tree: TTreeView
    Left = 412
    Top = 32
    Width = 150
    Height = 100
  end
  object HorzBar: TScrollBar
    Left = 412
    Top = 140
    Width = 150
    Height = 17
  end
  object VertBar: TScrollBar
    Left = 566
    Top = 32
    Width = 17
    Height = 125
    Kind = sbVertical
  end
  object Progress: TProgressBar
    Left = 412
    Top = 164
    Width = 150
    Height = 17
    Position = 50
  end
  object Grid: TStringGrid
    Left = 8
    Top = 308
    Width = 330
    Height = 88
    ColCount = 4
    RowCount = 3
  end
  object Splitter: TsSplitter
    Left = 589
    Top = 24
    Height = 380
    Align = alRight
  end
  object Status: TStatusBar
    Left = 0
    Top = 404
    Width = 592
    Height = 19
    Panels = <
      item
        Text = 'Status text'
        Width = 100
      end>
  end
  object MainMenu: TMainMenu
    object FileMenu: TMenuItem
      Caption = '&File'
      object CheckItem: TMenuItem
        Caption = '&Checked item'
        Checked = True
      end
      object RadioItem: TMenuItem
        Caption = '&Radio item'
        Checked = True
        RadioItem = True
      end
    end
    object ViewMenu: TMenuItem
      Caption = '&View'
    end
  end
end
)";

// The standard classes of the form, each in the manager's list of its kind, as a program names
// them in its manager's form data.
inline void ListTheFormsStandardClasses(skin::TsSkinManager* manager) {
  // Each entry pairs a position in the manager's ThirdPartyLists with a standard class name used
  // in the form data. The seven names cover TListBox, TCheckBox, TStringGrid, TTreeView,
  // TPageControl, TToolBar and TStatusBar. The form's TScrollBar, TProgressBar and TTabSheet
  // controls are not listed here.
  const struct {
    int list;
    const char* name;
  } listed[] = {{0, "TListBox"}, {3, "TCheckBox"}, {5, "TStringGrid"}, {9, "TTreeView"},
                {13, "TPageControl"}, {15, "TToolBar"}, {16, "TStatusBar"}};
  // The position indexes ThirdPartyLists without a check, so every entry must name a list the
  // manager has. Each call appends one name to its list, so calling this function twice adds every
  // name again.
  for (const auto& l : listed) manager->ThirdPartyLists[size_t(l.list)]->Add(l.name);
}

}  // namespace controls_test
