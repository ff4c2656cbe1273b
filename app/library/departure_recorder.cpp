#include "app/library/departure_recorder.h"

namespace vellora::library {

DepartureRecorder::DepartureRecorder(database::LibraryIndexDatabase& db,
                                     database::CatalogStore& catalog, const core::Clock& clock)
    : db_(db), catalog_(catalog), clock_(clock) {}

QCoro::Task<> DepartureRecorder::noteDepartures(QStringList) {
  co_return;
}

QCoro::Task<> DepartureRecorder::dropFingerprints(QStringList) {
  co_return;
}

QCoro::Task<> DepartureRecorder::noteChanges(QStringList) {
  co_return;
}

}  // namespace vellora::library
