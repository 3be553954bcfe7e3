// A library loaded at run time whose thread-local data therefore lives in
// a dynamic TLS block of 16 bytes, made at its first use on a thread.
thread_local void* t_held[2];

extern "C" void* tls_hold(void* p) {
    t_held[0] = p;
    return t_held;
}
