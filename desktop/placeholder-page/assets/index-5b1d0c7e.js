// Stand-in page until the real one is built: shows that the back end answers.
const root = document.getElementById('root');
const main = document.createElement('main');
const title = document.createElement('h1');
title.textContent = 'Larkspire';
const status = document.createElement('p');
status.className = 'status';
status.id = 'status';
status.textContent = 'Starting…';
main.append(title, status);
root.append(main);

const host = window.larkspireHost;
host
  .invoke('status', {})
  .then((s) => {
    status.textContent = s.unlocked ? 'Unlocked' : 'Locked';
  })
  .catch((error) => {
    status.textContent = String(error);
  });
host.listen('locked', () => {
  status.textContent = 'Locked';
});
