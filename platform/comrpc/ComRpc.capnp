# The messages of remote activation and remote calls. A client names a class by its CLSID and
# nothing else; what comes back is a capability for the object, whose calls carry a function-table
# slot and the values of the member's parameters. An interface pointer among those values is a
# capability of its own, in either direction: the same object passed twice is the same
# capability, and one that comes back to the process that holds the object is that object.
@0x83988c5e52e48e7c;

using Cxx = import "/capnp/c++.capnp";
$Cxx.namespace("comrpc");

struct Value {
  vt @0 :UInt16;
  union {
    none @1 :Void;
    int @2 :Int64;
    real @3 :Float64;
    text @4 :List(UInt16);  # UTF-16 code units, the length kept
    object @5 :ObjectRef;   # VT_UNKNOWN or VT_DISPATCH that is not null
  }
}

struct ObjectRef {
  iid @0 :Data;             # the interface the pointer was passed as
  cap @1 :RemoteObject;
}

struct ErrorReport {
  source @0 :List(UInt16);
  description @1 :List(UInt16);
  helpFile @2 :List(UInt16);
  helpContext @3 :UInt32;
  iid @4 :Data;
}

interface RemoteObject {
  call @0 (iid :Data, slot :UInt16, args :List(Value))
      -> (hresult :Int32, outs :List(Value), hasError :Bool, error :ErrorReport);
  queryInterface @1 (iid :Data) -> (hresult :Int32);
}

# What the activation service offers a client that passed the TLS handshake. The object comes
# through the service; when `port` is not 0 the client may instead reach it directly: it opens a
# TLS connection of its own (the same certificates) to that port of the service's machine and
# redeems `ticket` there, once, within a few seconds.
interface Activator {
  activate @0 (clsid :Data, iid :Data)
      -> (hresult :Int32, reason :Text, object :RemoteObject, port :UInt16, ticket :Data);
}

# What a surrogate process offers the activation service over its private socket; `subject` is
# the certificate subject of the client the object is for, the one who may redeem the ticket.
interface Surrogate {
  create @0 (clsid :Data, iid :Data, subject :Text)
      -> (hresult :Int32, reason :Text, object :RemoteObject, port :UInt16, ticket :Data);
  # The number of objects its clients hold.
  count @1 () -> (objects :UInt32);
}

# What a surrogate offers a client that connected to it directly: the object of a ticket the
# activation service issued for this client's certificate subject.
interface Redeemer {
  redeem @0 (ticket :Data) -> (hresult :Int32, object :RemoteObject);
}
