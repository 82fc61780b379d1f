// SPDX-License-Identifier: MIT
/* A stand-in for the ALSA sequencer, for test runs of Qtractor on machines
 * without sound devices. Qtractor will not start its engine unless it can
 * open the sequencer; preloaded into Qtractor, this library answers the
 * sequencer calls that need a device as a sequencer with no other clients
 * would: opening, naming, ports and the queue succeed, no event ever
 * arrives, events sent out go nowhere, and listings are empty. The record
 * calls (sizes, getters and setters) stay the system library's own.
 *
 * Test-only: built for the Qtractor host step, never installed. */
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct StandIn {
    int client;
    int nextPort;
    int quiet[2]; /* a pipe that nobody writes: the input is never ready */
} StandIn;

static StandIn gSeq = {128, 0, {-1, -1}};

/* The record setters of the system library, for the answers below. */
extern void snd_seq_client_info_set_client(void* info, int client);
extern void snd_seq_client_info_set_name(void* info, const char* name);
extern void snd_seq_port_info_set_client(void* info, int client);
extern void snd_seq_port_info_set_port(void* info, int port);

EXPORT int snd_seq_open(void** handle, const char* name, int streams, int mode) {
    (void)name, (void)streams, (void)mode;
    if (!handle) return -EINVAL;
    if (gSeq.quiet[0] < 0 && pipe(gSeq.quiet) != 0) return -errno;
    *handle = &gSeq;
    return 0;
}

EXPORT int snd_seq_close(void* handle) { return handle ? 0 : -EINVAL; }
EXPORT int snd_seq_client_id(void* handle) { return handle ? gSeq.client : -EINVAL; }
EXPORT int snd_seq_set_client_name(void* handle, const char* name) {
    (void)name;
    return handle ? 0 : -EINVAL;
}

EXPORT int snd_seq_create_simple_port(void* handle, const char* name, unsigned caps,
                                      unsigned type) {
    (void)name, (void)caps, (void)type;
    return handle ? gSeq.nextPort++ : -EINVAL;
}
EXPORT int snd_seq_delete_simple_port(void* handle, int port) {
    (void)port;
    return handle ? 0 : -EINVAL;
}

EXPORT int snd_seq_poll_descriptors_count(void* handle, short events) {
    (void)handle, (void)events;
    return 1;
}
EXPORT int snd_seq_poll_descriptors(void* handle, struct pollfd* fds, unsigned space,
                                    short events) {
    (void)handle;
    if (!fds || space < 1 || gSeq.quiet[0] < 0) return 0;
    fds[0].fd = gSeq.quiet[0];
    fds[0].events = (short)(events & POLLIN);
    fds[0].revents = 0;
    return 1;
}

EXPORT int snd_seq_event_input(void* handle, void** event) {
    (void)handle;
    if (event) *event = NULL;
    return -EAGAIN;
}
EXPORT int snd_seq_event_input_pending(void* handle, int fetch) {
    (void)handle, (void)fetch;
    return 0;
}
EXPORT int snd_seq_event_output(void* handle, void* event) {
    (void)handle, (void)event;
    return 0;
}
EXPORT int snd_seq_event_output_direct(void* handle, void* event) {
    (void)handle, (void)event;
    return 0;
}
EXPORT int snd_seq_drain_output(void* handle) { return handle ? 0 : -EINVAL; }
EXPORT int snd_seq_drop_input(void* handle) { return handle ? 0 : -EINVAL; }
EXPORT int snd_seq_drop_output(void* handle) { return handle ? 0 : -EINVAL; }
EXPORT int snd_seq_remove_events(void* handle, void* what) {
    (void)what;
    return handle ? 0 : -EINVAL;
}

/* One queue, standing still. */
EXPORT int snd_seq_alloc_queue(void* handle) { return handle ? 0 : -EINVAL; }
EXPORT int snd_seq_free_queue(void* handle, int queue) {
    (void)queue;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_control_queue(void* handle, int queue, int type, int value, void* event) {
    (void)queue, (void)type, (void)value, (void)event;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_get_queue_status(void* handle, int queue, void* status) {
    (void)queue, (void)status;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_get_queue_tempo(void* handle, int queue, void* tempo) {
    (void)queue, (void)tempo;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_set_queue_tempo(void* handle, int queue, void* tempo) {
    (void)queue, (void)tempo;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_set_queue_timer(void* handle, int queue, void* timer) {
    (void)queue, (void)timer;
    return handle ? 0 : -EINVAL;
}

/* Only this client exists; its ports keep what they are told. */
EXPORT int snd_seq_get_any_client_info(void* handle, int client, void* info) {
    if (!handle || !info || client != gSeq.client) return -ENOENT;
    snd_seq_client_info_set_client(info, client);
    snd_seq_client_info_set_name(info, "Qtractor");
    return 0;
}
EXPORT int snd_seq_get_any_port_info(void* handle, int client, int port, void* info) {
    if (!handle || !info || client != gSeq.client || port < 0 || port >= gSeq.nextPort)
        return -ENOENT;
    snd_seq_port_info_set_client(info, client);
    snd_seq_port_info_set_port(info, port);
    return 0;
}
EXPORT int snd_seq_get_port_info(void* handle, int port, void* info) {
    return snd_seq_get_any_port_info(handle, gSeq.client, port, info);
}
EXPORT int snd_seq_set_port_info(void* handle, int port, void* info) {
    (void)info;
    return handle && port >= 0 && port < gSeq.nextPort ? 0 : -ENOENT;
}
EXPORT int snd_seq_query_next_client(void* handle, void* info) {
    (void)handle, (void)info;
    return -ENOENT;
}
EXPORT int snd_seq_query_next_port(void* handle, void* info) {
    (void)handle, (void)info;
    return -ENOENT;
}
EXPORT int snd_seq_query_port_subscribers(void* handle, void* query) {
    (void)handle, (void)query;
    return -ENOENT;
}
EXPORT int snd_seq_subscribe_port(void* handle, void* subscription) {
    (void)subscription;
    return handle ? 0 : -EINVAL;
}
EXPORT int snd_seq_unsubscribe_port(void* handle, void* subscription) {
    (void)subscription;
    return handle ? 0 : -EINVAL;
}
