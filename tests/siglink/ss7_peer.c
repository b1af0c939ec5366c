/*
 * A far end of an SS7 signalling link, played by libss7, for the SS7
 * level-2 tests: it connects to a line end socket of the simulated board
 * (one signal unit per message, no FCS) and runs libss7's MTP level 2 and 3
 * on it as point code 2 towards point code 1, until the line closes.
 *
 * libss7 takes its channel for a DAHDI D channel that carries two FCS
 * octets after each signal unit, and sends whenever its descriptor is
 * writable. A socket pair stands between it and the line: signal units from
 * the line get two octets added, those from libss7 lose them; and libss7 is
 * let write only every 10 ms, so that its continuous fill-in stream keeps a
 * pace the line can carry.
 *
 * It writes one line per libss7 event to standard output ("event UP",
 * "event DOWN", "event MTP2_LINK_UP" ...), and at its end the signal units
 * it exchanged: "units in=N out=N msus in=N out=N".
 */
#include <libss7.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

static unsigned units_in, units_out, msus_in, msus_out;

static void message(struct ss7 *ss7, char *text)
{
	(void)ss7;
	fprintf(stderr, "libss7: %s", text);
}

static void handle(ss7_event *e)
{
	switch (e->e) {
	case SS7_EVENT_UP: printf("event UP\n"); break;
	case SS7_EVENT_DOWN: printf("event DOWN\n"); break;
	case MTP2_LINK_UP: printf("event MTP2_LINK_UP\n"); break;
	case MTP2_LINK_DOWN: printf("event MTP2_LINK_DOWN\n"); break;
	default: printf("event %d\n", e->e); break;
	}
}

static long ms_since(const struct timeval *t)
{
	struct timeval now;
	gettimeofday(&now, NULL);
	return (now.tv_sec - t->tv_sec) * 1000 + (now.tv_usec - t->tv_usec) / 1000;
}

int main(int argc, char **argv)
{
	struct sockaddr_un address;
	struct ss7 *ss7;
	struct timeval start, last_write;
	unsigned char buffer[4096];
	int line, pair[2];

	if (argc != 2 || strlen(argv[1]) >= sizeof address.sun_path) {
		fprintf(stderr, "usage: ss7_peer <line socket>\n");
		return 2;
	}
	line = socket(AF_UNIX, SOCK_SEQPACKET, 0);
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, argv[1]);
	if (line < 0 || connect(line, (struct sockaddr *)&address, sizeof address) != 0) {
		fprintf(stderr, "ss7_peer: cannot connect to %s: %s\n", argv[1], strerror(errno));
		return 1;
	}
	if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) {
		fprintf(stderr, "ss7_peer: no socket pair: %s\n", strerror(errno));
		return 1;
	}
	setvbuf(stdout, NULL, _IOLBF, 0);
	ss7_set_message(message);
	ss7_set_error(message);
	ss7 = ss7_new(SS7_ITU);
	if (!ss7 || ss7_add_link(ss7, SS7_TRANSPORT_DAHDIDCHAN, pair[0], 0, 1) < 0 || ss7_set_pc(ss7, 2) < 0) {
		fprintf(stderr, "ss7_peer: libss7 refused the link\n");
		return 1;
	}
	ss7_set_network_ind(ss7, SS7_NI_NAT);
	if (getenv("SS7_PEER_DEBUG"))
		ss7_set_debug(ss7, SS7_DEBUG_MTP2 | SS7_DEBUG_MTP3);
	if (ss7_start(ss7) < 0) {
		fprintf(stderr, "ss7_peer: libss7 did not start\n");
		return 1;
	}
	printf("started\n");

	gettimeofday(&start, NULL);
	last_write = start;
	for (;;) {
		struct pollfd p[3] = {{line, POLLIN, 0}, {pair[1], POLLIN, 0}, {pair[0], POLLIN, 0}};
		struct timeval *next = ss7_schedule_next(ss7);
		int wait = 10;
		ssize_t n;
		ss7_event *e;

		/* A test that went wrong must not leave the peer behind. */
		if (ms_since(&start) > 60000)
			break;
		if (next) {
			long ms = -ms_since(next);
			if (ms < wait)
				wait = ms < 0 ? 0 : (int)ms;
		}
		if (poll(p, 3, wait) < 0 && errno != EINTR)
			break;
		if (p[0].revents & (POLLHUP | POLLERR))
			break;
		if (p[0].revents & POLLIN) {
			n = recv(line, buffer, sizeof buffer - 2, MSG_DONTWAIT);
			if (n == 0)
				break;
			if (n > 0) {
				++units_in;
				if (n > 3 && (buffer[2] & 0x3F) >= 3)
					++msus_in;
				memset(buffer + n, 0, 2);
				send(pair[1], buffer, (size_t)n + 2, MSG_DONTWAIT);
			}
		}
		if (p[1].revents & POLLIN) {
			n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT);
			if (n > 2 && send(line, buffer, (size_t)n - 2, MSG_DONTWAIT | MSG_NOSIGNAL) == n - 2) {
				++units_out;
				if ((buffer[2] & 0x3F) >= 3)
					++msus_out;
			}
		}
		if (p[2].revents & POLLIN)
			ss7_read(ss7, pair[0]);
		if (ms_since(&last_write) >= 10 && (ss7_pollflags(ss7, pair[0]) & POLLOUT)) {
			ss7_write(ss7, pair[0]);
			gettimeofday(&last_write, NULL);
		}
		ss7_schedule_run(ss7);
		while ((e = ss7_check_event(ss7)) != NULL)
			handle(e);
	}
	printf("units in=%u out=%u msus in=%u out=%u\n", units_in, units_out, msus_in, msus_out);
	return 0;
}
