#!/usr/bin/env python3
"""A sound server that takes connections and never answers.

    silent_server.py SOCKET FOLDER

Listens on the Unix socket SOCKET and holds every connection open without a word.
It writes FOLDER/connected at the first connection and FOLDER/given-up when a
client closes its end first; once FOLDER/release appears it closes every
connection, and clients then find no server.
"""
import os
import select
import socket
import sys

path, folder = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
listener.listen(16)
clients = []


def mark(name):
    with open(os.path.join(folder, name), "w"):
        pass


while not os.path.exists(os.path.join(folder, "release")):
    ready, _, _ = select.select([listener] + clients, [], [], 0.05)
    for s in ready:
        if s is listener:
            client, _ = listener.accept()
            clients.append(client)
            mark("connected")
        elif not s.recv(65536):
            clients.remove(s)
            s.close()
            mark("given-up")
for s in clients:
    s.close()
listener.close()
os.unlink(path)
