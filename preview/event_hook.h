#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace carvelle {

// An event filter that forwards to a callable; returning true swallows the
// event. Owned by its Qt parent, so the hook dies with the widget it serves.
class EventHook : public QObject {
  public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;
    EventHook(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

  private:
    Handler handler_;
};

}  // namespace carvelle
