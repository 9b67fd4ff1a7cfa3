#pragma once

namespace httplib {
struct Request;
}

namespace standin {

// Shuts the server side of the connection that carried request, so the
// client sees the peer go away without an answer. The server library owns
// the descriptor and still closes it; only the connection is cut here.
// Returns false when the connection could not be found.
bool dropConnection(const httplib::Request& request);

// Shuts the server side of every connection this process accepted on
// localPort, so that a server thread still writing to a client that no
// longer reads gives up at once. The listening socket is left alone.
void dropConnectionsTo(int localPort);

}  // namespace standin
