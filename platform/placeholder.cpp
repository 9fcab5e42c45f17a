// Keeps a platform library valid while it has no sources of its own.
