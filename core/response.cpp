#include "core/response.h"

void BuildResponseTables() {}
