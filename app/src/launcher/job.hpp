#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tessovar::app::launcher {

// Runs `work` on `pool` and hands its one result to `apply` on the UI thread. A result whose
// owner is gone by then is dropped.
template <class Work, class Apply>
void run_job(QThreadPool& pool, QObject* owner, Work work, Apply apply) {
    QPointer<QObject> guard(owner);
    pool.start([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        // The application object outlives every job; the guard is only read on its thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, apply, result]() {
                if (guard) {
                    apply(std::move(*result));
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tessovar::app::launcher
