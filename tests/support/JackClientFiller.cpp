// Fills the client table of the JACK server that JACK_DEFAULT_SERVER names: opens clients
// until the server refuses one, then closes `--leave N` of them (0 unless given) so that
// exactly N more clients fit. Prints "full" and keeps the others until its standard input
// closes.
//
//   jack_client_filler [--leave N]
//
// Exit status: 0 done, 2 bad arguments, 3 no JACK server.
#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Quiet(const char* /*message*/) {}

}  // namespace

int main(int argc, char** argv) {
    int leave = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--leave") == 0 && i + 1 < argc) {
            leave = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "jack_client_filler: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    // The refusals are expected: the server says why on its own log.
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
    std::vector<jack_client_t*> clients;
    for (;;) {
        const std::string name = "vandrel-filler-" + std::to_string(clients.size());
        jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
        if (client == nullptr) {
            break;
        }
        clients.push_back(client);
    }
    if (clients.empty()) {
        std::fprintf(stderr, "jack_client_filler: no JACK server\n");
        return 3;
    }
    for (; leave > 0 && !clients.empty(); --leave) {
        jack_client_close(clients.back());
        clients.pop_back();
    }
    std::printf("full\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    for (jack_client_t* client : clients) {
        jack_client_close(client);
    }
    return 0;
}
