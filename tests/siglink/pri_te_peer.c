/*
 * Terminals on a basic-rate bus, played by libpri, for the tests of the
 * network side: "pri_te_peer <line socket> <count>" connects to a line end
 * socket of the simulated board (one frame per message, no FCS) and runs
 * <count> libpri instances as point-to-multipoint terminals on it. Every
 * frame from the line goes to every terminal, as on a real S bus; what a
 * terminal sends goes to the line.
 *
 * "pri_te_peer <line socket> pri" runs one terminal on a primary-rate link.
 *
 * Commands on standard input, one a line:
 *   call <n> <number>   terminal n places a call (speech, B1)
 *   hangup <n>          terminal n clears its call (normal clearing)
 *   info <n> <digits>   terminal n sends the digits in an INFORMATION
 *                       message (keypad facility) on its call
 * A network call offered by SETUP is answered by terminal 0 only. The
 * network side tells calls apart by their call reference alone, so terminal
 * n starts its call references 8n further on than terminal 0.
 *
 * Standard output: one line per libpri event, "te<n> event ...", and at the
 * end one line per terminal: "te<n> frames in=N out=N iframes in=N out=N".
 * The peer ends when the line closes, or after 30 s.
 */
#include <libpri.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#define MAX_TERMINALS 8
#define FRAME_MAX 512

struct terminal {
	int index;
	struct pri *pri;
	q931_call *call;
	/* The frame being handed to this terminal by the fan-out. */
	unsigned char frame[FRAME_MAX];
	int length;
	unsigned frames_in, frames_out, iframes_in, iframes_out;
};

static struct terminal terminals[MAX_TERMINALS];
static int count;
static int line;
static int closed;
static int commands_open = 1;

static int is_iframe(const unsigned char *frame, int length)
{
	return length >= 3 && (frame[2] & 1) == 0;
}

static int te_read(struct pri *pri, void *buffer, int length)
{
	struct terminal *t = pri_get_userdata(pri);
	int n = t->length;

	if (n <= 0 || n + 2 > length)
		return 0;
	memcpy(buffer, t->frame, (size_t)n);
	/* libpri expects the two FCS octets that the line does not carry. */
	memset((char *)buffer + n, 0, 2);
	t->length = 0;
	++t->frames_in;
	if (is_iframe(buffer, n))
		++t->iframes_in;
	return n + 2;
}

static int te_write(struct pri *pri, void *buffer, int length)
{
	struct terminal *t = pri_get_userdata(pri);

	if (length < 2)
		return length;
	if (send(line, buffer, (size_t)length - 2, MSG_NOSIGNAL) == length - 2) {
		++t->frames_out;
		if (is_iframe(buffer, length - 2))
			++t->iframes_out;
	}
	return length;
}

static void message(struct pri *pri, char *text)
{
	(void)pri;
	fprintf(stderr, "libpri: %s", text);
}

static void handle(struct terminal *t, pri_event *e)
{
	if (!e)
		return;
	printf("te%d ", t->index);
	switch (e->e) {
	case PRI_EVENT_DCHAN_UP:
		printf("event DCHAN_UP\n");
		break;
	case PRI_EVENT_DCHAN_DOWN:
		printf("event DCHAN_DOWN\n");
		break;
	case PRI_EVENT_RING:
		printf("event RING %s\n", e->ring.callednum);
		if (t->index == 0) {
			t->call = e->ring.call;
			pri_proceeding(t->pri, e->ring.call, e->ring.channel, 0);
			pri_answer(t->pri, e->ring.call, e->ring.channel, 1);
		}
		break;
	case PRI_EVENT_PROCEEDING:
		printf("event PROCEEDING\n");
		break;
	case PRI_EVENT_ANSWER:
		printf("event ANSWER\n");
		break;
	case PRI_EVENT_KEYPAD_DIGIT:
		printf("event KEYPAD_DIGIT %s\n", e->digit.digits);
		break;
	case PRI_EVENT_HANGUP_REQ:
		printf("event HANGUP_REQ cause=%d\n", e->hangup.cause);
		pri_hangup(t->pri, e->hangup.call, e->hangup.cause);
		break;
	case PRI_EVENT_HANGUP:
		printf("event HANGUP cause=%d\n", e->hangup.cause);
		t->call = NULL;
		break;
	case PRI_EVENT_HANGUP_ACK:
		printf("event HANGUP_ACK\n");
		t->call = NULL;
		break;
	default:
		printf("event %d\n", e->e);
		break;
	}
}

static void place_call(struct terminal *t, char *number)
{
	struct pri_sr *sr = pri_sr_new();

	t->call = pri_new_call(t->pri);
	if (!sr || !t->call) {
		printf("te%d call refused\n", t->index);
		return;
	}
	pri_sr_set_channel(sr, 1, 1, 0);
	pri_sr_set_bearer(sr, PRI_TRANS_CAP_SPEECH, PRI_LAYER_1_ALAW);
	pri_sr_set_called(sr, number, PRI_UNKNOWN, 1);
	if (pri_setup(t->pri, t->call, sr) != 0)
		printf("te%d call refused\n", t->index);
	pri_sr_free(sr);
}

static void command(char *text)
{
	char verb[16], number[32];
	int n = -1;

	number[0] = 0;
	if (sscanf(text, "%15s %d %31s", verb, &n, number) < 2 || n < 0 || n >= count)
		return;
	if (strcmp(verb, "call") == 0 && number[0])
		place_call(&terminals[n], number);
	else if (strcmp(verb, "hangup") == 0 && terminals[n].call)
		pri_hangup(terminals[n].pri, terminals[n].call, PRI_CAUSE_NORMAL_CLEARING);
	else if (strcmp(verb, "info") == 0 && terminals[n].call && number[0])
		pri_keypad_facility(terminals[n].pri, terminals[n].call, number);
}

/* Lines of standard input, taken as they come. */
static void read_commands(void)
{
	static char pending[256];
	static size_t used;
	ssize_t n = read(0, pending + used, sizeof pending - 1 - used);
	char *end;

	if (n == 0)
		commands_open = 0;
	if (n <= 0)
		return;
	used += (size_t)n;
	pending[used] = 0;
	while ((end = strchr(pending, '\n')) != NULL) {
		*end = 0;
		command(pending);
		used -= (size_t)(end + 1 - pending);
		memmove(pending, end + 1, used + 1);
	}
	if (used == sizeof pending - 1)
		used = 0;
}

/* Every frame waiting on the line, to every terminal. */
static void fan_out(void)
{
	unsigned char frame[FRAME_MAX];
	ssize_t n;
	int i;

	while ((n = recv(line, frame, sizeof frame, MSG_DONTWAIT)) > 0) {
		for (i = 0; i < count; ++i) {
			memcpy(terminals[i].frame, frame, (size_t)n);
			terminals[i].length = (int)n;
			handle(&terminals[i], pri_check_event(terminals[i].pri));
		}
	}
	if (n == 0)
		closed = 1;
}

static long until_next(struct timeval *now)
{
	long wait = 100;
	int i;

	for (i = 0; i < count; ++i) {
		struct timeval *next = pri_schedule_next(terminals[i].pri);
		long ms;
		if (!next)
			continue;
		ms = (next->tv_sec - now->tv_sec) * 1000 + (next->tv_usec - now->tv_usec) / 1000;
		if (ms < wait)
			wait = ms < 0 ? 0 : ms;
	}
	return wait;
}

int main(int argc, char **argv)
{
	int primary;
	struct sockaddr_un address;
	struct timeval start, now;
	int i;

	/* "pri": one terminal on a primary-rate link (point to point). */
	primary = argc == 3 && strcmp(argv[2], "pri") == 0;
	count = argc != 3 ? 0 : primary ? 1 : atoi(argv[2]);
	if (argc != 3 || strlen(argv[1]) >= sizeof address.sun_path || count < 1 || count > MAX_TERMINALS) {
		fprintf(stderr, "usage: pri_te_peer <line socket> <terminals 1-8 | pri>\n");
		return 2;
	}
	line = socket(AF_UNIX, SOCK_SEQPACKET, 0);
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, argv[1]);
	if (line < 0 || connect(line, (struct sockaddr *)&address, sizeof address) != 0) {
		fprintf(stderr, "pri_te_peer: cannot connect to %s: %s\n", argv[1], strerror(errno));
		return 1;
	}
	fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
	setvbuf(stdout, NULL, _IOLBF, 0);
	pri_set_message(message);
	pri_set_error(message);
	for (i = 0; i < count; ++i) {
		terminals[i].index = i;
		if (primary)
			terminals[i].pri = pri_new_cb(line, PRI_CPE, PRI_SWITCH_EUROISDN_E1, te_read, te_write,
						      &terminals[i]);
		else
			terminals[i].pri = pri_new_bri_cb(line, 0, PRI_CPE, PRI_SWITCH_EUROISDN_E1, te_read,
							  te_write, &terminals[i]);
		if (!terminals[i].pri) {
			fprintf(stderr, "pri_te_peer: libpri refused to start\n");
			return 1;
		}
		for (int burn = 0; burn < 8 * i; ++burn) {
			q931_call *c = pri_new_call(terminals[i].pri);
			if (c)
				pri_destroycall(terminals[i].pri, c);
		}
		if (getenv("PRI_TE_DEBUG"))
			pri_set_debug(terminals[i].pri, PRI_DEBUG_Q921_STATE | PRI_DEBUG_Q921_DUMP);
	}
	printf("started\n");

	gettimeofday(&start, NULL);
	while (!closed) {
		struct pollfd p[2] = {{line, POLLIN, 0}, {commands_open ? 0 : -1, POLLIN, 0}};
		gettimeofday(&now, NULL);
		/* A test that went wrong must not leave the peer behind. */
		if (now.tv_sec - start.tv_sec > 30)
			break;
		if (poll(p, 2, (int)until_next(&now)) > 0) {
			if (p[0].revents & POLLIN)
				fan_out();
			else if (p[0].revents & (POLLHUP | POLLERR))
				closed = 1;
			if (p[1].revents & POLLIN)
				read_commands();
		}
		for (i = 0; i < count; ++i)
			for (pri_event *e; (e = pri_schedule_run(terminals[i].pri)) != NULL;)
				handle(&terminals[i], e);
	}
	for (i = 0; i < count; ++i)
		printf("te%d frames in=%u out=%u iframes in=%u out=%u\n", i, terminals[i].frames_in,
		       terminals[i].frames_out, terminals[i].iframes_in, terminals[i].iframes_out);
	return 0;
}
