/*
 * The network side of an ISDN D channel, played by libpri, for the LAPD
 * tests: it connects to a line end socket of the simulated board (one frame
 * per message, no FCS), runs libpri as the network on primary rate ("pri")
 * or on a basic-rate point-to-multipoint line ("bri"), answers every call it
 * is offered, hangs up when asked, and ends when the line closes. It writes
 * one line per libpri event to standard output, and at its end the frames
 * it exchanged: "frames in=N out=N iframes in=N out=N".
 */
#include <libpri.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

static int closed;
static unsigned frames_in, frames_out, iframes_in, iframes_out;

/* An I frame: the control octet after the two address octets has bit 1 clear. */
static int is_iframe(const unsigned char *frame, int length)
{
	return length >= 3 && (frame[2] & 1) == 0;
}

static int line_read(struct pri *pri, void *buffer, int length)
{
	int fd = pri_fd(pri);
	ssize_t n;

	if (length < 3)
		return 0;
	n = recv(fd, buffer, (size_t)length - 2, MSG_DONTWAIT);
	if (n == 0)
		closed = 1;
	if (n <= 0)
		return 0;
	++frames_in;
	if (is_iframe(buffer, (int)n))
		++iframes_in;
	/* libpri expects the two FCS octets that the line does not carry. */
	memset((char *)buffer + n, 0, 2);
	return (int)n + 2;
}

static int line_write(struct pri *pri, void *buffer, int length)
{
	int fd = pri_fd(pri);

	if (length < 2)
		return length;
	if (send(fd, buffer, (size_t)length - 2, MSG_NOSIGNAL) == length - 2) {
		++frames_out;
		if (is_iframe(buffer, length - 2))
			++iframes_out;
	}
	return length;
}

static void message(struct pri *pri, char *text)
{
	(void)pri;
	fprintf(stderr, "libpri: %s", text);
}

static void handle(struct pri *pri, pri_event *e)
{
	if (!e)
		return;
	switch (e->e) {
	case PRI_EVENT_DCHAN_UP:
		printf("event DCHAN_UP\n");
		break;
	case PRI_EVENT_DCHAN_DOWN:
		printf("event DCHAN_DOWN\n");
		break;
	case PRI_EVENT_RING:
		printf("event RING %s\n", e->ring.callednum);
		pri_proceeding(pri, e->ring.call, e->ring.channel, 0);
		pri_answer(pri, e->ring.call, e->ring.channel, 1);
		break;
	case PRI_EVENT_HANGUP_REQ:
		printf("event HANGUP_REQ cause=%d\n", e->hangup.cause);
		pri_hangup(pri, e->hangup.call, e->hangup.cause);
		break;
	case PRI_EVENT_HANGUP:
		printf("event HANGUP cause=%d\n", e->hangup.cause);
		break;
	case PRI_EVENT_HANGUP_ACK:
		printf("event HANGUP_ACK\n");
		break;
	default:
		printf("event %d\n", e->e);
		break;
	}
	fflush(stdout);
}

int main(int argc, char **argv)
{
	struct sockaddr_un address;
	struct pri *pri;
	struct timeval start, now;
	int fd;

	if (argc != 3 || strlen(argv[1]) >= sizeof address.sun_path) {
		fprintf(stderr, "usage: pri_peer <line socket> pri|bri\n");
		return 2;
	}
	fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, argv[1]);
	if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) {
		fprintf(stderr, "pri_peer: cannot connect to %s: %s\n", argv[1], strerror(errno));
		return 1;
	}
	/* Each line leaves before what the event makes libpri send: the test
	 * reads them as they come. */
	setvbuf(stdout, NULL, _IOLBF, 0);
	pri_set_message(message);
	pri_set_error(message);
	if (strcmp(argv[2], "bri") == 0)
		pri = pri_new_bri_cb(fd, 0, PRI_NETWORK, PRI_SWITCH_EUROISDN_E1, line_read, line_write, NULL);
	else
		pri = pri_new_cb(fd, PRI_NETWORK, PRI_SWITCH_EUROISDN_E1, line_read, line_write, NULL);
	if (!pri) {
		fprintf(stderr, "pri_peer: libpri refused to start\n");
		return 1;
	}
	printf("started\n");
	fflush(stdout);

	gettimeofday(&start, NULL);
	while (!closed) {
		struct pollfd p = {fd, POLLIN, 0};
		struct timeval *next = pri_schedule_next(pri);
		int wait = 100;
		gettimeofday(&now, NULL);
		/* A test that went wrong must not leave the peer behind. */
		if (now.tv_sec - start.tv_sec > 30)
			break;
		if (next) {
			long ms = (next->tv_sec - now.tv_sec) * 1000 + (next->tv_usec - now.tv_usec) / 1000;
			if (ms < wait)
				wait = ms < 0 ? 0 : (int)ms;
		}
		if (poll(&p, 1, wait) > 0) {
			if (p.revents & POLLIN)
				handle(pri, pri_check_event(pri));
			else if (p.revents & (POLLHUP | POLLERR))
				closed = 1;
		}
		for (pri_event *e; (e = pri_schedule_run(pri)) != NULL;)
			handle(pri, e);
	}
	printf("frames in=%u out=%u iframes in=%u out=%u\n", frames_in, frames_out, iframes_in, iframes_out);
	return 0;
}
