#include "service/Schema.h"

namespace service {
namespace {

const pg::Migration kMigrations[] = {
    {1, R"sql(
-- The JSON tree, one row per child of a node directly below the root: channels/<key> is the
-- row ('channels', '<key>'). A node directly below the root that holds a plain value is the
-- row (top, ''). Values are in stored form: no nulls, no empty objects, lists as objects.
CREATE TABLE tree_entries (
  top text NOT NULL,
  entry text NOT NULL,
  value jsonb NOT NULL,
  PRIMARY KEY (top, entry)
);

-- Write counters: a write under `top` adds one to one of its shards (chosen by the entry's key,
-- so that concurrent writers rarely wait for each other). The sum over a top's shards changes
-- with every committed write there, read in the same snapshot as the data it describes; it
-- is what a read's ETag is made of. Top '' counts writes of the whole tree.
CREATE TABLE tree_versions (
  top text NOT NULL,
  shard integer NOT NULL,
  version bigint NOT NULL,
  PRIMARY KEY (top, shard)
);

-- Secrets of the service made once (the key that signs ID tokens).
CREATE TABLE service_secrets (
  name text PRIMARY KEY,
  secret bytea NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- The operator's token, kept only as its SHA-256.
CREATE TABLE operator_tokens (
  token_hash bytea PRIMARY KEY,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- Anonymous accounts; the refresh token kept only as its SHA-256.
CREATE TABLE accounts (
  local_id text PRIMARY KEY,
  refresh_hash bytea NOT NULL UNIQUE,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- Files served in the shape of the hosted storage (config/admin.json).
CREATE TABLE storage_objects (
  path text PRIMARY KEY,
  content bytea NOT NULL,
  content_type text NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now()
);

-- Pushes sent to a topic, kept so that a process whose listening connection was interrupted
-- catches up with what it missed.
CREATE TABLE pushes (
  id bigserial PRIMARY KEY,
  topic text NOT NULL,
  message jsonb NOT NULL,
  sent_at timestamptz NOT NULL DEFAULT now()
);
)sql"},
    {2, R"sql(
-- Who wrote each entry a device made (channelRequest/KEY, stickerOrder/KEY): beside the tree,
-- never in the entry's public form. It counts an account's requests and orders for their
-- quotas, and tells the operator which account to revoke.
CREATE TABLE entry_writers (
  top text NOT NULL,
  entry text NOT NULL,
  local_id text NOT NULL,
  written_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (top, entry)
);
CREATE INDEX entry_writers_by_account ON entry_writers (local_id, top, written_at);
)sql"},
    {3, R"sql(
-- Sign-in sessions, one per sign-up. A refresh token is SESSION.SECRET; its session is found by
-- the SHA-256 of SESSION, and holds the SHA-256 of the whole token it issued last. A token of
-- the session that is not the last one is a replaced token presented again: every session of
-- its account ends. A session lives for the service's refresh token lifetime after it issued
-- its last token.
CREATE TABLE refresh_sessions (
  session_hash bytea PRIMARY KEY,
  local_id text NOT NULL REFERENCES accounts (local_id) ON DELETE CASCADE,
  token_hash bytea NOT NULL,
  issued_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX refresh_sessions_by_account ON refresh_sessions (local_id);
CREATE INDEX refresh_sessions_by_issue ON refresh_sessions (issued_at);

-- A token made before sessions is its own session (it holds no '.'), issued now: every device
-- keeps its account, and its next refresh moves it to a token of the new form.
INSERT INTO refresh_sessions (session_hash, local_id, token_hash)
  SELECT refresh_hash, local_id, refresh_hash FROM accounts;
ALTER TABLE accounts DROP COLUMN refresh_hash;

-- Accounts whose sessions were ended (by the operator, or for a replaced refresh token presented
-- again): every process refuses their ID tokens until these have expired. Appended to, read by
-- id since the last read, announced with NOTIFY on the channel "wrenfold_revocations".
CREATE TABLE revocations (
  id bigserial PRIMARY KEY,
  local_id text NOT NULL,
  revoked_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX revocations_by_time ON revocations (revoked_at);
)sql"},
};

}  // namespace

std::span<const pg::Migration> schemaMigrations() { return kMigrations; }

}  // namespace service
