/*
 * Loads the MQTT client library with dlopen and fills a table of function pointers from it. The
 * first call of mosquittoLibrary runs load, which resolves the names and initialises the library;
 * later calls get the same table. After a failure the table's pointers may be null, so failure has
 * to be checked before any call through them.
 */
#include "MosquittoLibrary.h"

#include <dlfcn.h>

namespace {

// The run-time name of Debian's libmosquitto1, the package the client library comes in.
constexpr const char* kLibraryName = "libmosquitto.so.1";

template <class Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

MosquittoLibrary load() {
    MosquittoLibrary library;
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    decltype(&mosquitto_lib_init) init = nullptr;
    // The chain stops at the first missing name, so dlerror below still tells of that one.
    const bool all =
        handle && resolve(handle, "mosquitto_lib_init", init) &&
        resolve(handle, "mosquitto_new", library.create) &&
        resolve(handle, "mosquitto_destroy", library.destroy) &&
        resolve(handle, "mosquitto_connect_callback_set", library.connectCallbackSet) &&
        resolve(handle, "mosquitto_disconnect_callback_set", library.disconnectCallbackSet) &&
        resolve(handle, "mosquitto_publish_callback_set", library.publishCallbackSet) &&
        resolve(handle, "mosquitto_log_callback_set", library.logCallbackSet) &&
        resolve(handle, "mosquitto_will_set", library.willSet) &&
        resolve(handle, "mosquitto_username_pw_set", library.usernamePwSet) &&
        resolve(handle, "mosquitto_tls_set", library.tlsSet) &&
        resolve(handle, "mosquitto_connect_async", library.connectAsync) &&
        resolve(handle, "mosquitto_loop", library.loop) &&
        resolve(handle, "mosquitto_publish", library.publish) &&
        resolve(handle, "mosquitto_disconnect", library.disconnect) &&
        resolve(handle, "mosquitto_strerror", library.strerror) &&
        resolve(handle, "mosquitto_connack_string", library.connackString);
    if (!all) {
        const char* why = ::dlerror();
        library.failure = std::string("the MQTT client library ") + kLibraryName +
                          " cannot be loaded: " + (why ? why : "a function is missing");
        return library;
    }
    // The library has to be initialised before its other functions are called.
    init();
    return library;
}

} // namespace

const MosquittoLibrary& mosquittoLibrary() {
    // A failed load is kept too: it is not tried again while the process runs.
    static const MosquittoLibrary library = load();
    return library;
}
