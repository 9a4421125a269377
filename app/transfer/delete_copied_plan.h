#pragma once

#include "transfer/free_space.h"

#include <QString>

#include <memory>

// "Delete copied files" in two steps: the plan first (what would be deleted and what kept), then
// the question that says so, and only on "Delete" the deletion of exactly that plan. The state
// machines hold the plan in this unit while the question is open.
struct DeleteCopiedPlan {
  enum class Status { initial, planning, planned };
  Status status = Status::initial;
  QString dir;  // the folder whose recorded copies count
  int id = 0;   // which planning this is (a new one is a new state even with an equal plan)
  std::shared_ptr<const free_space::Plan> plan;  // when planned

  bool operator==(const DeleteCopiedPlan& o) const {
    return status == o.status && dir == o.dir && id == o.id && plan == o.plan;
  }
};

// The question before a deletion of copied files, from its plan: per album or folder what is
// deleted ("Album 1: 3 pictures with their RAWs, 3.7 MB") and what stays and why. When nothing
// would be deleted, `nothing` is set and the text says why; no question is asked then.
struct DeleteCopiedQuestion {
  QString title;
  QString text;
  bool nothing = false;
};
DeleteCopiedQuestion deleteCopiedQuestion(const free_space::Plan& plan, const QString& dir);
