#pragma once

#include <mosquitto.h>
#include <string>

// The functions of libmosquitto that the publisher calls, loaded at its first use instead of
// linked: a program that publishes nothing maps neither the client library nor the TLS
// libraries that come with it (about 2 MiB of resident memory in every window and recorder).
struct MosquittoLibrary {
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_connect_callback_set) connectCallbackSet = nullptr;
    decltype(&mosquitto_disconnect_callback_set) disconnectCallbackSet = nullptr;
    decltype(&mosquitto_publish_callback_set) publishCallbackSet = nullptr;
    decltype(&mosquitto_log_callback_set) logCallbackSet = nullptr;
    decltype(&mosquitto_will_set) willSet = nullptr;
    decltype(&mosquitto_username_pw_set) usernamePwSet = nullptr;
    decltype(&mosquitto_tls_set) tlsSet = nullptr;
    decltype(&mosquitto_connect_async) connectAsync = nullptr;
    decltype(&mosquitto_loop) loop = nullptr;
    decltype(&mosquitto_publish) publish = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_strerror) strerror = nullptr;
    decltype(&mosquitto_connack_string) connackString = nullptr;
    std::string failure; // why the library could not be loaded; empty once it is
};

// The library, loaded and initialised once for the process.
const MosquittoLibrary& mosquittoLibrary();
