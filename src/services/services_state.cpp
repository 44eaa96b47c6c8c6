#include "services/services_state.h"

ServicesState g_Services;

void Services_ResetState() {
    External_DeleteAll();
    g_Services = ServicesState{};
}
