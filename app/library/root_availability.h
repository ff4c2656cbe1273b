#pragma once

#include "app/database/library_index_database.h"

#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

namespace vellora::library {

// A folder name that is a trash: ".Trash", ".Trashes", "$Recycle.Bin", "$RECYCLE.BIN", or
// one beginning ".Trash-" (a volume's per-user trash). Case counts.
bool isTrashFolderName(QStringView name);

// Whether a path lies in a trash: one of its segments ("\" counts as "/") is a trash folder
// name, or it is the desktop's home trash "$XDG_DATA_HOME/Trash" or lies inside it.
bool isInTrashPath(const QString& path);

// Whether the library index holds at least one item of the root.
QCoro::Task<bool> folderHasItems(database::LibraryIndexDatabase& db, QString rootId);

}  // namespace vellora::library
