#include "services/services_state.h"

#include "services/steam.h"

ServicesState g_Services;

void Services_ResetState() {
    External_DeleteAll();
    Steam_ResetState();
    g_Services = ServicesState{};
}
