#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/message_box.h"

namespace kestrune {

// Shows boxes as modal QMessageBoxes with the box's icon kind, caption and buttons, owned by
// the screen open on top, else by the window set with SetOwner (none before the main window
// exists). UI thread only.
class MessageBoxPrompter final : public Prompter {
 public:
  void SetOwner(QWidget* owner) { owner_ = owner; }
  BoxAnswer Show(const MessageBoxSpec& box) override;

 private:
  QWidget* Owner() const;

  QPointer<QWidget> owner_;
};

}  // namespace kestrune
