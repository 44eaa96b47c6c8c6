// Provisional: the service layer registers its constants here once its built-ins exist.
#include "services/service_constants.h"

void KuvoFunctions_RegisterConstants() {}
