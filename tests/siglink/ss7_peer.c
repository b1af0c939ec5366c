/*
 * A far end of an SS7 signalling link, played by libss7, for the SS7
 * level-2 tests: it connects to a line end socket of the simulated board
 * (one signal unit per message, no FCS) and runs libss7's MTP level 2 and 3
 * on it as point code 2 towards point code 1, until the line closes.
 *
 * It runs on the test's clock, so that the two ends of the link keep the
 * same time and a minute of service takes seconds: libss7's only clocks are
 * gettimeofday and time, which this program defines, and the clock moves
 * only by "tick <ms>" lines on standard input. A tick takes in what the line
 * brought, moves the clock in steps of at most 10 ms, runs libss7's timers
 * and lets it send at most one signal unit per step (libss7 sends fill-in
 * signal units without a break whenever it may write, a pace no line
 * carries), then answers "at <ms>" once what libss7 sent is on the line.
 *
 * libss7 takes its channel for a DAHDI D channel that carries two FCS
 * octets after each signal unit. A socket pair stands between it and the
 * line: signal units from the line get two octets added, those from libss7
 * lose them.
 *
 * It writes one line per libss7 event ("event UP", "event DOWN",
 * "event MTP2_LINK_UP" ...). On "count", and at its end, it writes what
 * crossed the line each way: "units in=N out=N msus in=N out=N nacks in=N
 * out=N repeats in=N out=N", a NACK being a FISU or MSU whose BIB differs
 * from the one before it, a repeat an MSU whose FSN is not one above the
 * MSU before it.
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
#include <time.h>
#include <unistd.h>

/* The test's clock, in microseconds. */
static long long test_clock_us = 1000000000000LL;

int gettimeofday(struct timeval *tv, void *tz)
{
	(void)tz;
	tv->tv_sec = (time_t)(test_clock_us / 1000000);
	tv->tv_usec = (suseconds_t)(test_clock_us % 1000000);
	return 0;
}

time_t time(time_t *t)
{
	time_t now = (time_t)(test_clock_us / 1000000);
	if (t)
		*t = now;
	return now;
}

/* One direction of the line, judged signal unit by signal unit. */
struct way {
	unsigned units, msus, nacks, repeats;
	int bib;  /* BIB of the last FISU or MSU, -1 before one */
	int fsn;  /* FSN of the last MSU, -1 before one */
};

static struct way in = {0, 0, 0, 0, -1, -1}, out = {0, 0, 0, 0, -1, -1};

static void judge(struct way *w, const unsigned char *unit, ssize_t n)
{
	unsigned li;
	int bib, fsn;

	++w->units;
	if (n < 3)
		return;
	li = unit[2] & 0x3F;
	if (li == 1 || li == 2) {
		/* Alignment: the sequence numbers start over. */
		w->bib = w->fsn = -1;
		return;
	}
	bib = unit[0] >> 7;
	if (w->bib >= 0 && bib != w->bib)
		++w->nacks;
	w->bib = bib;
	if (li < 3)
		return;
	++w->msus;
	fsn = unit[1] & 0x7F;
	if (w->fsn >= 0 && fsn != ((w->fsn + 1) & 0x7F))
		++w->repeats;
	w->fsn = fsn;
}

static void count(void)
{
	printf("units in=%u out=%u msus in=%u out=%u nacks in=%u out=%u repeats in=%u out=%u\n", in.units,
	       out.units, in.msus, out.msus, in.nacks, out.nacks, in.repeats, out.repeats);
}

static void message(struct ss7 *ss7, char *text)
{
	(void)ss7;
	fprintf(stderr, "libss7: %s", text);
}

static void events(struct ss7 *ss7)
{
	ss7_event *e;

	while ((e = ss7_check_event(ss7)) != NULL) {
		switch (e->e) {
		case SS7_EVENT_UP: printf("event UP\n"); break;
		case SS7_EVENT_DOWN: printf("event DOWN\n"); break;
		case MTP2_LINK_UP: printf("event MTP2_LINK_UP\n"); break;
		case MTP2_LINK_DOWN: printf("event MTP2_LINK_DOWN\n"); break;
		default: printf("event %d\n", e->e); break;
		}
	}
}

static int readable(int fd)
{
	struct pollfd p = {fd, POLLIN, 0};
	return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

/* What the line brought, to libss7; false when the line has closed. */
static int take_in(struct ss7 *ss7, int line, int pair[2])
{
	unsigned char buffer[4096];
	ssize_t n;

	while ((n = recv(line, buffer, sizeof buffer - 2, MSG_DONTWAIT)) > 0) {
		judge(&in, buffer, n);
		memset(buffer + n, 0, 2);
		send(pair[1], buffer, (size_t)n + 2, MSG_DONTWAIT);
	}
	if (n == 0)
		return 0;
	while (readable(pair[0]))
		ss7_read(ss7, pair[0]);
	return 1;
}

/* What libss7 sent, to the line. */
static void put_out(int line, int pair[2])
{
	unsigned char buffer[4096];
	ssize_t n;

	while ((n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
		if (n > 2 && send(line, buffer, (size_t)n - 2, MSG_DONTWAIT | MSG_NOSIGNAL) == n - 2)
			judge(&out, buffer, n - 2);
	}
}

/* One tick of `ms` on the test clock; false when the line has closed. */
static int tick(struct ss7 *ss7, int line, int pair[2], long ms)
{
	while (ms > 0) {
		long step = ms < 10 ? ms : 10;
		if (!take_in(ss7, line, pair))
			return 0;
		events(ss7);
		test_clock_us += step * 1000;
		ms -= step;
		ss7_schedule_run(ss7);
		events(ss7);
		if (ss7_pollflags(ss7, pair[0]) & POLLOUT)
			ss7_write(ss7, pair[0]);
		put_out(line, pair);
		events(ss7);
	}
	printf("at %lld\n", test_clock_us / 1000);
	return 1;
}

static long long real_ms(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char **argv)
{
	struct sockaddr_un address;
	struct ss7 *ss7;
	long long start;
	char command[64];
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
	/* Unbuffered: a command left in a buffer would wait for the next poll. */
	setvbuf(stdin, NULL, _IONBF, 0);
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

	/* A test that went wrong must not leave the peer behind: it ends after
	 * two minutes of real time, or when the test has let go of it. */
	start = real_ms();
	while (real_ms() - start < 120000) {
		struct pollfd p[2] = {{0, POLLIN, 0}, {line, 0, 0}};
		long ms;

		if (poll(p, 2, 1000) < 0 && errno != EINTR)
			break;
		if (p[1].revents & (POLLHUP | POLLERR))
			break;
		if (!(p[0].revents & (POLLIN | POLLHUP)))
			continue;
		if (!fgets(command, sizeof command, stdin))
			break;
		if (sscanf(command, "tick %ld", &ms) == 1) {
			if (!tick(ss7, line, pair, ms))
				break;
		} else if (strncmp(command, "count", 5) == 0) {
			count();
		}
	}
	count();
	return 0;
}
