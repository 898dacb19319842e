#pragma once
// The prize table of the loaded tournament: one TournamentPrizeRow per row, the first three on
// the gold, silver and bronze backgrounds. Close and the back key close it.
#include <vector>

#include "engine/ui/scroll_view.h"
#include "shell/LumPopup.h"

class TournamentPrizeRow;

class TournamentInfoPopup : public LumPopup {
 public:
  TournamentInfoPopup();

  eng::ui::ScrollView* scrollPrizeTable = nullptr;
  eng::Node* rtPrizeTable = nullptr;  // parent of the rows
  const std::vector<TournamentPrizeRow*>& Rows() const { return rows_; }

  void OnClickClose() { Close(); }
  void OnBackButtonPressed() override { OnClickClose(); }

 protected:
  void OnCreated() override;

 private:
  std::vector<TournamentPrizeRow*> rows_;
  eng::Node* panel_ = nullptr;
};
