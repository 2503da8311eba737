#pragma once
// A screen's reload that waits, without holding up the window, while the data file is being
// parsed on a worker: the reload then runs once the parse is done, once however many reloads
// asked meanwhile.

#include <QObject>
#include <QPointer>

#include <functional>

class BVDataReadyGate {
  public:
    // True when the data is at hand now (reload away); otherwise reload runs on the main loop once
    // it is, unless owner is gone by then.
    bool readyOr(QObject* owner, std::function<void()> reload);

  private:
    bool waiting_ = false;
};
