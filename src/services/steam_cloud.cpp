// Steam cloud files, file shares, the older workshop publish of a cloud file, and screenshots.
// Results of this part are only logged; no script event is raised.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/memory.h"
#include "services/steam.h"
#include "services/steam_internal.h"

// Holds the publish call result while the layer is initialised.
class RemoteStorageCallbacks {
public:
    void OnPublished(RemoteStoragePublishFileResult_t* result, bool ioFailure);
    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t, steamcb::kPublishFileResult> publishResult;
};

// The screenshot key of the overlay, taken over by the game: one pending request at most.
class ScreenshotCallbacks {
public:
    ScreenshotCallbacks() { m_requested.Register(this, &ScreenshotCallbacks::OnScreenshotRequested); }
    void OnScreenshotRequested(ScreenshotRequested_t*) { requested = 1; }
    uint8_t requested = 0;

private:
    CCallback<ScreenshotCallbacks, ScreenshotRequested_t, steamcb::kScreenshotRequested> m_requested;
};

namespace {

// One share of a cloud file: a plain share, or one of the shares of a publish.
class CFileShareResultHandler final : public SteamPendingRequest {
public:
    explicit CFileShareResultHandler(bool forPublish) : m_forPublish(forPublish) {}
    // False when the client started no call: no result will ever come, and nothing is kept for it.
    bool Start(uint64_t call) {
        m_result.Set(call, this, &CFileShareResultHandler::OnShared);
        if (m_result.Pending()) return true;
        delete this;
        return false;
    }
    void OnShared(RemoteStorageFileShareResult_t* result, bool ioFailure);

private:
    bool m_forPublish;
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t, steamcb::kFileShareResult> m_result;
};

void SteamCloud_OnFileShared(const RemoteStorageFileShareResult_t* result, bool ioFailure) {
    if (ioFailure) DebugConsole->Output("File share failed : IO Failure\n");
    else if (result->result != kSteamResultOk) DebugConsole->Output("File share failed with error: %d\n", result->result);
    else DebugConsole->Output("File share success\n");
}

void SteamWorkshop_OnPublishShare(const RemoteStorageFileShareResult_t* result, bool ioFailure) {
    SteamPublishState& publish = Steam().publish;
    if (ioFailure) {
        DebugConsole->Output("File share failed: IO Failure\n");
        publish.shareFailed = true;
    } else if (result->result != kSteamResultOk) {
        DebugConsole->Output("File share failed with error: %d\n", result->result);
        publish.shareFailed = true;
    } else {
        DebugConsole->Output("File share success\n");
    }
    if (--publish.pendingShares > 0) return;
    if (publish.shareFailed) {
        publish.publishing = false;
        return;
    }
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    RemoteStorageCallbacks* owner = Steam().remoteStorage;
    if (!storage || !owner) {
        publish.publishing = false;
        return;
    }
    const uint64_t call =
        storage->PublishWorkshopFile(publish.file.c_str(), publish.preview.c_str(), Steam_AppId(), publish.title.c_str(),
                                     publish.description.c_str(), 0, nullptr, 0);
    owner->publishResult.Set(call, owner, &RemoteStorageCallbacks::OnPublished);
    // A publish the client did not start never reports: waiting for it would refuse every later publish.
    if (!owner->publishResult.Pending()) {
        DebugConsole->Output("Error publishing to workshop - the client did not start the publish\n");
        publish.publishing = false;
    }
}

void CFileShareResultHandler::OnShared(RemoteStorageFileShareResult_t* result, bool ioFailure) {
    const bool forPublish = m_forPublish;
    // Both kinds are freed once their result has run; nothing else refers to them.
    delete this;
    if (forPublish) SteamWorkshop_OnPublishShare(result, ioFailure);
    else SteamCloud_OnFileShared(result, ioFailure);
}

}  // namespace

void RemoteStorageCallbacks::OnPublished(RemoteStoragePublishFileResult_t* result, bool ioFailure) {
    if (result->result == kSteamResultOk && !ioFailure) DebugConsole->Output("workshop publish success\n");
    else DebugConsole->Output("Error publishing to workshop - error code %d\n", result->result);
    Steam().publish.publishing = false;
}

// ---- lifecycle ----

void SteamRemoteStorage_Start() {
    Steam().publish = SteamPublishState{};
    Steam().remoteStorage = new RemoteStorageCallbacks();
}

void SteamRemoteStorage_Stop() {
    delete Steam().remoteStorage;
    Steam().remoteStorage = nullptr;
    Steam().publish = SteamPublishState{};
}

void SteamScreenshots_Start() {
    Steam().screenshots = new ScreenshotCallbacks();
    if (SteamScreenshotsInterface* screenshots = SteamScreenshotsApi()) screenshots->HookScreenshots(true);
}

void SteamScreenshots_Stop() {
    delete Steam().screenshots;
    Steam().screenshots = nullptr;
}

// ---- cloud files ----

namespace {
template <class F>
double WithStorage(F f) {
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    return storage ? f(storage) : 0.0;
}
const char* Name(const char* name) { return name ? name : ""; }
}  // namespace

double SteamCloud_IsEnabledForApp() {
    return WithStorage([](auto* s) { return s->IsCloudEnabledForApp() ? 1.0 : 0.0; });
}
double SteamCloud_IsEnabledForAccount() {
    return WithStorage([](auto* s) { return s->IsCloudEnabledForAccount() ? 1.0 : 0.0; });
}
double SteamCloud_FilePersisted(const char* name) {
    return WithStorage([&](auto* s) { return s->FilePersisted(Name(name)) ? 1.0 : 0.0; });
}
double SteamCloud_GetQuotaTotal() {
    return WithStorage([](auto* s) {
        uint64_t total = 0, available = 0;
        s->GetQuota(&total, &available);
        return static_cast<double>(total);
    });
}
double SteamCloud_GetQuotaFree() {
    return WithStorage([](auto* s) {
        uint64_t total = 0, available = 0;
        s->GetQuota(&total, &available);
        return static_cast<double>(available);
    });
}

double SteamCloud_FileWrite(const char* name, const void* data, int32_t size) {
    return WithStorage([&](auto* s) {
        s->FileForget(Name(name));
        // The client refuses a negative size; it is answered here without being handed over.
        if (size < 0 || !s->FileWrite(Name(name), data, size)) return 0.0;
        s->SetSyncPlatforms(Name(name), 0xFFFFFFFFu);
        return 1.0;
    });
}

double SteamCloud_FileWriteFromFile(const char* name, const char* localName) {
    // Read once, beneath the folder's handle: a link swapped in after a check is never followed.
    std::string bytes, path;
    switch (Steam_ReadLocalFile(localName, &bytes, &path)) {
    case SteamLocalRead::kMissing:
        DebugConsole->Output("Failed to find local file %s\n", Name(localName));
        return 0.0;
    case SteamLocalRead::kUnreadable:
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0.0;
    case SteamLocalRead::kRead:
        break;
    }
    return SteamCloud_FileWrite(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

char* SteamCloud_FileRead(const char* name) {
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    if (!storage) return nullptr;
    if (!storage->FileExists(Name(name))) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return nullptr;
    }
    const int32_t size = storage->GetFileSize(Name(name));
    if (size <= 0 || size == INT32_MAX) return nullptr;
    char* block = static_cast<char*>(CL_CALLOC(static_cast<size_t>(size) + 1));
    const int32_t read = storage->FileRead(Name(name), block, size);
    if (read != size) {
        CL_FREE(block);
        return nullptr;
    }
    block[size] = '\0';
    return block;
}

double SteamCloud_FileDelete(const char* name) {
    return WithStorage([&](auto* s) { return s->FileDelete(Name(name)) ? 1.0 : 0.0; });
}
double SteamCloud_FileExists(const char* name) {
    return WithStorage([&](auto* s) { return s->FileExists(Name(name)) ? 1.0 : 0.0; });
}
double SteamCloud_FileSize(const char* name) {
    return WithStorage([&](auto* s) { return static_cast<double>(s->GetFileSize(Name(name))); });
}

double SteamCloud_FileShare(const char* name) {
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return 0.0;
    }
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    if (!storage || !storage->FileExists(Name(name))) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", Name(name));
        return 0.0;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", Name(name));
    if (!(new CFileShareResultHandler(false))->Start(storage->FileShare(Name(name)))) {
        DebugConsole->Output("File share failed: the client did not start the share\n");
        return 0.0;
    }
    return 1.0;
}

// ---- workshop publish ----

double SteamWorkshop_PublishFile(const char* file, const char* preview, const char* title, const char* description) {
    SteamPublishState& publish = Steam().publish;
    SteamRemoteStorageInterface* storage = SteamRemoteStorageApi();
    if (publish.publishing) {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return 0.0;
    }
    if (!storage) return 0.0;
    if (!storage->FileExists(Name(file))) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", Name(file));
        return 0.0;
    }
    const bool hasPreview = preview && preview[0];
    if (hasPreview && !storage->FileExists(preview)) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
        return 0.0;
    }
    if (!Steam_LoggedOn()) {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0.0;
    }
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // The state is set before the shares start: a share that fails at once reports against it.
    publish.publishing = true;
    publish.shareFailed = false;
    publish.pendingShares = hasPreview ? 2 : 1;
    publish.file = Name(file);
    publish.preview = Name(preview);
    publish.title = Name(title);
    publish.description = Name(description);
    const uint64_t fileCall = storage->FileShare(publish.file.c_str());
    const uint64_t previewCall = hasPreview ? storage->FileShare(publish.preview.c_str()) : 0;
    int32_t notStarted = (new CFileShareResultHandler(true))->Start(fileCall) ? 0 : 1;
    if (hasPreview && !(new CFileShareResultHandler(true))->Start(previewCall)) ++notStarted;
    if (notStarted == 0) return 1.0;
    // A share the client did not start never reports. It fails the publish now; a share that did start
    // still reports, and the publish ends with it, so no publish is left waiting for ever.
    DebugConsole->Output("File share failed: the client did not start the share\n");
    publish.shareFailed = true;
    publish.pendingShares -= notStarted;
    if (publish.pendingShares <= 0) publish.publishing = false;
    return 0.0;
}

// ---- screenshots ----

double SteamScreenshots_IsRequested() {
    ScreenshotCallbacks* screenshots = Steam().screenshots;
    if (!screenshots || !screenshots->requested) return 0.0;
    screenshots->requested = 0;
    return 1.0;
}

double SteamScreenshots_AddToLibrary(const char* fileName, int32_t width, int32_t height) {
    // The client reads the image later: it gets a private copy, never a name in the game's folders.
    std::string copy, path;
    if (Steam_PrivateCopyOfFile(fileName, &copy, &path) != SteamLocalRead::kRead) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", Name(fileName));
        return -1.0;
    }
    SteamScreenshotsInterface* screenshots = SteamScreenshotsApi();
    if (!screenshots) return -1.0;
    return static_cast<double>(screenshots->AddScreenshotToLibrary(copy.c_str(), nullptr, width, height));
}
