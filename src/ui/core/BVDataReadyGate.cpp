/*
 * Lets the first reload asked during a parse queue itself with BVStore, and turns later ones away
 * until that one runs.
 */
#include "BVDataReadyGate.h"

#include "BVStore.h"

bool BVDataReadyGate::readyOr(QObject* owner, std::function<void()> reload)
{
    if (waiting_) return false;
    QPointer<QObject> alive(owner);
    if (BVStore::dataFileReadyOr([this, alive, reload = std::move(reload)] {
            if (!alive) return; // the gate went with its screen
            waiting_ = false;
            reload();
        }))
        return true;
    waiting_ = true;
    return false;
}
