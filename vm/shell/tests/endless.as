trace("started");
while (true) {}
