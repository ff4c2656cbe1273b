#pragma once

// What the generated row and companion types are made of.
#include "app/database/companion_value.h"
#include "app/database/integrity.h"
#include "app/database/result_rows.h"
#include "app/database/row_format.h"
#include "app/database/sql_value.h"
#include "app/database/table_info.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>
